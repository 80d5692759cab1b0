/*
 * Builds the file names the save commands propose from the picture's name, a style name and five
 * parameter values, and settles the extension those names end with.
 */
#include "pictures/save_names.h"

namespace pictures {

bool PictureHasName(const QString& n) { return !n.isEmpty() && n != QLatin1String(kNoPictureName); }

QString ProposedDrawingName(const QString& pictureName, bool withParameters, const QString& styleName,
                            const std::array<int, 5>& p) {
    const bool named = PictureHasName(pictureName);
    // The last four characters are dropped as the extension: "cat.png" gives "cat", and a name of
    // four characters or fewer gives an empty stem.
    const QString stem = pictureName.left(std::max<qsizetype>(0, pictureName.size() - 4));
    if (!withParameters)
        return named ? stem + QStringLiteral("_Artemor.jpg") : QStringLiteral("Artemor image.jpg");
    QString values;
    for (int v : p) values += QLatin1Char('_') + QString::number(v);
    // For "cat.jpg", style "Oil" and parameters 1 to 5 this gives "Artemor_cat_Oil_1_2_3_4_5",
    // with no extension yet.
    if (named) return QStringLiteral("Artemor_") + stem + QLatin1Char('_') + styleName + values;
    return QStringLiteral("Artemor image.jpg_") + styleName + values;
}

QString ProposedInProgressName(const QString& pictureName, int percent) {
    if (PictureHasName(pictureName))
        return QStringLiteral("Artemor ") + QString::number(percent) + QLatin1Char(' ') + pictureName;
    return QStringLiteral("Artemor image ") + QString::number(percent) + QStringLiteral(".jpg");
}

QString ApplyExtensionRule(const QString& proposal) {
    const qsizetype sep = std::max(proposal.lastIndexOf(QLatin1Char('/')), proposal.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = proposal.lastIndexOf(QLatin1Char('.'));
    // Also true when there is no dot at all, since both indexes are then -1, and when the only dot
    // is in a folder name, as in "a.b/name".
    if (dot <= sep) return proposal + QStringLiteral(".jpg");
    // "photo.png" becomes "photo.jpg".
    return proposal.left(std::max<qsizetype>(0, proposal.size() - 4)) + QStringLiteral(".jpg");
}

QString NameForType(const QString& fileName, int type) {
    // Any type other than 2 or 3 is treated as JPEG.
    const QString ext = type == 2 ? QStringLiteral(".png") : type == 3 ? QStringLiteral(".bmp") : QStringLiteral(".jpg");
    // The check ignores case, so "A.JPG" is kept as it is for type 1.
    if (fileName.right(4).toLower() == ext) return fileName;
    return fileName + ext;
}

}  // namespace pictures
