#include "config/sonde_decoder_path.h"

#include "app/platform.h"

QString decoderFilePart(const QString &tlmProcessorName)
{
    const int slash = tlmProcessorName.lastIndexOf(QLatin1Char('/'));
    const int begin = slash < 0 ? 0 : slash;
    const int exe = tlmProcessorName.lastIndexOf(QLatin1String("exe"));
    const int end = exe < 0 ? tlmProcessorName.size() : exe + 3;
    if (end <= begin)
        return platform::executableFileName(tlmProcessorName.mid(begin));
    return platform::executableFileName(tlmProcessorName.mid(begin, end - begin));
}

bool decoderFilePartNamesAFile(const QString &filePart)
{
    // The part holds at most the one leading "/", so a dot name is the only
    // way it can step out of the services directory.
    QString name = filePart;
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}
