#include "config/settings_document.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

namespace settings_xml {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// Literal start tags ("<" and a name character): an upper bound of the depth
// of a document without entity declarations.
int literalStartTags(const QByteArray &document)
{
    int count = 0;
    const char *p = document.constData();
    const char *end = p + document.size();
    while (p < end) {
        const char *lt = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!lt || lt + 1 >= end)
            break;
        const char next = lt[1];
        if (next != '/' && next != '!' && next != '?')
            ++count;
        p = lt + 1;
    }
    return count;
}

// The encoding the parser reads the bytes in: a byte-order mark, else the
// declared encoding when there is a codec of that name, else UTF-8.
QTextCodec *readCodec(const QByteArray &bytes)
{
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    if (bytes.startsWith(kUtf8Bom))
        return utf8;
    QTextCodec *bom = QTextCodec::codecForUtfText(bytes, nullptr);
    if (bom)
        return bom;
    if (!bytes.startsWith("<?xml") || bytes.size() <= 5 || !std::strchr(" \t\n\r", bytes.at(5)) || bytes.at(5) == 0)
        return utf8;
    const int end = bytes.indexOf("?>");
    if (end < 0)
        return utf8;
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*([\"'])([^\"']*)\\1"));
    const QRegularExpressionMatch m = encoding.match(QString::fromLatin1(bytes.left(end)));
    if (!m.hasMatch())
        return utf8;
    QTextCodec *declared = QTextCodec::codecForName(m.captured(2).toLatin1());
    return declared ? declared : utf8;
}

// The declaration exactly as it stands in the decoded text, or empty.
QString declarationAsRead(const QString &text)
{
    int start = 0;
    if (text.startsWith(QChar(0xFEFF)))
        start = 1;
    // "<?xml" and white space: a processing instruction whose target only
    // starts with "xml" is no declaration.
    if (text.midRef(start, 5) != QLatin1String("<?xml") || text.size() <= start + 5
        || !QStringLiteral(" \t\n\r").contains(text.at(start + 5)))
        return QString();
    const int end = text.indexOf(QLatin1String("?>"), start);
    return end < 0 ? QString() : text.mid(start, end + 2 - start);
}

bool isDropped(const QDomElement &e, const Changes &changes)
{
    for (const QDomElement &d : changes.dropped)
        if (d == e)
            return true;
    return false;
}

int elementsWithin(const QDomNode &n)
{
    int count = 0;
    for (QDomNode c = n.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (c.isElement())
            count += 1 + elementsWithin(c);
        else if (c.isEntityReference())
            count += elementsWithin(c);
    }
    return count;
}

class Writer
{
public:
    Writer(QTextCodec *codec, const Outline &readOutline, const Changes &changes)
        : m_codec(codec)
        , m_outline(readOutline)
        , m_changes(changes)
    {
    }

    bool failed = false; // a character the codec cannot carry where no reference may stand
    QString out;

    void document(const QDomDocument &doc, const QString &declaration)
    {
        if (!declaration.isEmpty()) {
            raw(declaration);
            out += QLatin1Char('\n');
        }
        for (QDomNode n = doc.firstChild(); !n.isNull(); n = n.nextSibling()) {
            if (n.isProcessingInstruction() && n.toProcessingInstruction().target() == QLatin1String("xml"))
                continue;
            node(n, 0, false, n == doc.documentElement());
        }
    }

private:
    // Text that cannot hold references (names, comments, the declaration).
    void raw(const QString &text)
    {
        if (!m_codec->canEncode(text))
            failed = true;
        out += text;
    }

    void escaped(const QString &text, bool attribute)
    {
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            switch (c.unicode()) {
            case '&': out += QLatin1String("&amp;"); continue;
            case '<': out += QLatin1String("&lt;"); continue;
            case '>': out += QLatin1String("&gt;"); continue;
            case '\r': out += QLatin1String("&#13;"); continue;
            default: break;
            }
            if (attribute) {
                // As references, so that a reader keeps them as they are.
                if (c == QLatin1Char('"')) { out += QLatin1String("&quot;"); continue; }
                if (c == QLatin1Char('\n')) { out += QLatin1String("&#10;"); continue; }
                if (c == QLatin1Char('\t')) { out += QLatin1String("&#9;"); continue; }
            }
            if (c.unicode() < 0x80) {
                out += c;
                continue;
            }
            uint code = c.unicode();
            int units = 1;
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                code = QChar::surrogateToUcs4(c, text.at(i + 1));
                units = 2;
            }
            const QString character = text.mid(i, units);
            if (m_codec->canEncode(character))
                out += character;
            else
                out += QStringLiteral("&#x") + QString::number(code, 16).toUpper() + QLatin1Char(';');
            i += units - 1;
        }
    }

    // The element read at the same place in the file: its attribute order,
    // when it is this element.
    QStringList attributeOrder(const QDomElement &e)
    {
        const QDomNamedNodeMap attrs = e.attributes();
        QStringList names;
        for (int i = 0; i < attrs.count(); ++i)
            names << attrs.item(i).nodeName();
        std::sort(names.begin(), names.end());
        if (m_next < m_outline.elements.size()) {
            const Outline::Element &read = m_outline.elements.at(m_next);
            QStringList sortedRead = read.attributes;
            std::sort(sortedRead.begin(), sortedRead.end());
            if (read.name == e.tagName() && sortedRead == names)
                return read.attributes;
        }
        return names;
    }

    void attribute(const QString &name, const QString &value)
    {
        out += QLatin1Char(' ');
        raw(name);
        out += QLatin1String("=\"");
        escaped(value, true);
        out += QLatin1Char('"');
    }

    void element(const QDomElement &e, int depth, bool inl, bool root)
    {
        const QStringList order = attributeOrder(e);
        ++m_next;
        if (!inl)
            out += QString(depth, QLatin1Char(' '));
        out += QLatin1Char('<');
        raw(e.tagName());
        for (const QString &name : order)
            attribute(name, e.attribute(name));
        const bool appends = root && !m_changes.appended.isEmpty();
        bool empty = !appends;
        for (QDomNode n = e.firstChild(); !n.isNull() && empty; n = n.nextSibling())
            empty = root && n.isElement() && isDropped(n.toElement(), m_changes);
        if (empty) {
            m_next += elementsWithin(e);
            out += QLatin1String("/>");
            if (!inl)
                out += QLatin1Char('\n');
            return;
        }
        out += QLatin1Char('>');
        // Character data among the children: written inline as it is, so no
        // white space is added to it.
        bool mixed = inl;
        for (QDomNode n = e.firstChild(); !n.isNull() && !mixed; n = n.nextSibling())
            mixed = n.isText() || n.isCDATASection() || n.isEntityReference();
        if (!mixed)
            out += QLatin1Char('\n');
        for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
            if (root && n.isElement() && isDropped(n.toElement(), m_changes)) {
                m_next += 1 + elementsWithin(n);
                continue;
            }
            node(n, depth + 1, mixed, false);
        }
        if (root) {
            for (const NewElement &added : m_changes.appended) {
                if (!mixed)
                    out += QString(depth + 1, QLatin1Char(' '));
                out += QLatin1Char('<');
                raw(added.name);
                for (const auto &a : added.attributes)
                    attribute(a.first, a.second);
                out += QLatin1String("/>");
                if (!mixed)
                    out += QLatin1Char('\n');
            }
        }
        if (!mixed)
            out += QString(depth, QLatin1Char(' '));
        out += QLatin1String("</");
        raw(e.tagName());
        out += QLatin1Char('>');
        if (!inl)
            out += QLatin1Char('\n');
    }

    void node(const QDomNode &n, int depth, bool inl, bool root)
    {
        const QString indent = inl ? QString() : QString(depth, QLatin1Char(' '));
        const QString end = inl ? QString() : QStringLiteral("\n");
        switch (n.nodeType()) {
        case QDomNode::ElementNode:
            element(n.toElement(), depth, inl, root);
            break;
        case QDomNode::TextNode:
            escaped(n.toText().data(), false);
            break;
        case QDomNode::CDATASectionNode:
            out += QLatin1String("<![CDATA[");
            raw(n.toCDATASection().data());
            out += QLatin1String("]]>");
            break;
        case QDomNode::CommentNode:
            out += indent + QLatin1String("<!--");
            raw(n.toComment().data());
            out += QLatin1String("-->") + end;
            break;
        case QDomNode::ProcessingInstructionNode:
            out += indent + QLatin1String("<?");
            raw(n.toProcessingInstruction().target());
            if (!n.toProcessingInstruction().data().isEmpty()) {
                out += QLatin1Char(' ');
                raw(n.toProcessingInstruction().data());
            }
            out += QLatin1String("?>") + end;
            break;
        case QDomNode::EntityReferenceNode:
            // Its replacement was read into the document; it is written out as
            // text and elements, as the entity's declaration is not kept.
            for (QDomNode c = n.firstChild(); !c.isNull(); c = c.nextSibling())
                node(c, depth, true, false);
            break;
        case QDomNode::DocumentTypeNode: {
            const QDomDocumentType t = n.toDocumentType();
            out += indent + QLatin1String("<!DOCTYPE ");
            raw(t.name());
            if (!t.publicId().isEmpty()) {
                out += QLatin1String(" PUBLIC \"");
                raw(t.publicId());
                out += QLatin1String("\" \"");
                raw(t.systemId());
                out += QLatin1Char('"');
            } else if (!t.systemId().isEmpty()) {
                out += QLatin1String(" SYSTEM \"");
                raw(t.systemId());
                out += QLatin1Char('"');
            }
            out += QLatin1Char('>') + end;
            break;
        }
        default:
            break;
        }
    }

    QTextCodec *m_codec;
    const Outline &m_outline;
    const Changes &m_changes;
    int m_next = 0;
};

void canonical(const QDomNode &n, QString &out, const Changes &changes, bool root)
{
    auto element = [&out](const QString &name, QStringList items) {
        out += QLatin1Char('<') + name;
        std::sort(items.begin(), items.end());
        for (const QString &item : items)
            out += QLatin1Char('\x02') + item;
        out += QLatin1Char('>');
    };
    for (QDomNode c = n.firstChild(); !c.isNull(); c = c.nextSibling()) {
        switch (c.nodeType()) {
        case QDomNode::ElementNode: {
            const QDomElement e = c.toElement();
            if (root && isDropped(e, changes))
                break;
            const QDomNamedNodeMap attrs = e.attributes();
            QStringList items;
            for (int i = 0; i < attrs.count(); ++i)
                items << attrs.item(i).nodeName() + QLatin1Char('\x01') + attrs.item(i).nodeValue();
            element(e.tagName(), items);
            canonical(c, out, changes, n.isDocument());
            out += QLatin1String("</>");
            break;
        }
        case QDomNode::TextNode:
        case QDomNode::CDATASectionNode:
            if (!c.toCharacterData().data().trimmed().isEmpty())
                out += QLatin1String("\x03") + c.toCharacterData().data();
            break;
        case QDomNode::EntityReferenceNode:
            canonical(c, out, Changes(), false);
            break;
        case QDomNode::CommentNode:
            out += QLatin1String("\x04") + c.toComment().data() + QLatin1Char('\x04');
            break;
        case QDomNode::ProcessingInstructionNode:
            if (n.isDocument() && c.toProcessingInstruction().target() == QLatin1String("xml"))
                break; // the declaration, written as read
            out += QLatin1String("\x05") + c.toProcessingInstruction().target() + QLatin1Char('\x05')
                   + c.toProcessingInstruction().data() + QLatin1Char('\x05');
            break;
        default:
            break;
        }
    }
    if (root) {
        for (const NewElement &added : changes.appended) {
            QStringList items;
            for (const auto &a : added.attributes)
                items << a.first + QLatin1Char('\x01') + a.second;
            element(added.name, items);
            out += QLatin1String("</>");
        }
    }
}

} // namespace

QByteArray asReadInTextMode(QByteArray fileBytes)
{
    fileBytes.replace('\r', QByteArray());
    return fileBytes;
}

Outline outline(const QByteArray &document)
{
    Outline result;
    QXmlStreamReader reader(document);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > kMaxNesting) {
                result.tooDeep = true;
                return result;
            }
            Outline::Element e;
            e.name = reader.qualifiedName().toString();
            for (const QXmlStreamAttribute &a : reader.attributes())
                e.attributes << a.qualifiedName().toString();
            result.elements.append(e);
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (reader.hasError()) {
        // This reader stops where the document parser may go on (at an
        // entity reference without a declaration, say). Without entity
        // declarations the literal start tags bound the depth; with them,
        // nothing short of the parser can, so such a document is refused.
        result.tooDeep = literalStartTags(document) > kMaxNesting || document.contains("<!ENTITY");
    }
    return result;
}

QString canonicalContent(const QDomDocument &doc, const Changes &changes)
{
    QString out;
    canonical(doc, out, changes, false);
    return out;
}

QByteArray write(const QDomDocument &doc, const QByteArray &readBytes, const Outline &readOutline,
                 const Changes &changes)
{
    QTextCodec *codec = readCodec(readBytes);
    const QString declaration = declarationAsRead(codec->toUnicode(readBytes));
    const QString expected = canonicalContent(doc, changes);

    auto attempt = [&](QTextCodec *target, const QString &decl) -> QByteArray {
        Writer w(target, readOutline, changes);
        w.document(doc, decl);
        if (w.failed)
            return QByteArray();
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        QByteArray bytes = target->fromUnicode(w.out.constData(), w.out.size(), &state);
        if (state.invalidChars > 0)
            return QByteArray();
        if (readBytes.startsWith(kUtf8Bom) && target->mibEnum() == 106)
            bytes.prepend(kUtf8Bom);
        // It must read back as the same document, in the same encoding.
        QDomDocument back;
        if (!back.setContent(asReadInTextMode(bytes)) || canonicalContent(back) != expected
            || readCodec(bytes)->mibEnum() != target->mibEnum())
            return QByteArray();
        return bytes;
    };

    QByteArray bytes = attempt(codec, declaration);
    if (!bytes.isEmpty())
        return bytes;
    // Not in the declared encoding: UTF-8, and the declaration says so.
    QString utf8Declaration = declaration;
    static const QRegularExpression encoding(QStringLiteral("(encoding\\s*=\\s*)([\"'])[^\"']*\\2"));
    utf8Declaration.replace(encoding, QStringLiteral("\\1\\2UTF-8\\2"));
    return attempt(QTextCodec::codecForName("UTF-8"), utf8Declaration);
}

} // namespace settings_xml
