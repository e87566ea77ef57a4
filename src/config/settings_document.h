#pragma once

#include <QByteArray>
#include <QDomElement>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>


// The pieces of settings.xml handling that the DOM parser cannot do for us:
// a nesting limit checked before it runs (it parses recursively, so a deeply
// nested file would exhaust the stack), the attribute order as written in the
// file (the DOM keeps attributes unordered), and a writer that puts every
// section back in a fixed form and in the encoding it was read in.
namespace settings_xml {

// Deeper documents are refused by load and save alike.
constexpr int kMaxNesting = 64;

// What a non-recursive pass over the file found.
struct Outline
{
    bool tooDeep = false;
    // Every element in document order: its name and its attribute names as
    // written.
    struct Element
    {
        QString name;
        QStringList attributes;
    };
    QVector<Element> elements;
};

// The file as the station reads it (in text mode: every carriage return is
// dropped before parsing).
QByteArray asReadInTextMode(QByteArray fileBytes);

// Streams through the document once, counting open elements; stops at the
// first level beyond kMaxNesting.
Outline outline(const QByteArray &document);

// An element the writer adds at the end of the root, attributes in this order.
struct NewElement
{
    QString name;
    QVector<QPair<QString, QString>> attributes;
};

// What save changes: the root's children to leave out, and the elements to
// append after the last of them.
struct Changes
{
    QVector<QDomElement> dropped;
    QVector<NewElement> appended;
};

// The document read from `readBytes` as text, with `changes` applied: the XML
// declaration as read, then every node indented by one space per level, with
// the attributes of each element in the order `readOutline` found them in the
// file. The bytes are in the encoding the file was read in; a character that
// encoding cannot carry is written as a character reference, and when the
// document cannot be written in it at all (such a character in a comment, an
// encoding that does not read back), in UTF-8 with the declaration saying so.
// Empty when no form reads back as the same document.
QByteArray write(const QDomDocument &doc, const QByteArray &readBytes, const Outline &readOutline,
                 const Changes &changes);

// A canonical text of the document's content (names, attributes sorted,
// character data, comments and processing instructions), with `changes`
// applied: for checking that a written file reads back as the document meant.
QString canonicalContent(const QDomDocument &doc, const Changes &changes = Changes());

} // namespace settings_xml
