/*
 * Builds Mic objects from catalogue rows and filters the catalogue by category. The row
 * constructor converts the row's UTF-8 texts and copies its figures and equaliser points. It also
 * renders the two SVG pictures named by the row from the resources into images.
 */
#include "mic_catalogue/mic.h"

#include "mic_catalogue/mic_model_row.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace OVMicPackage {

namespace {

// A catalogue picture at its drawn size; an empty image when the catalogue has none of that name.
QImage picture(const QString& name)
{
    // The row's picture word fills the path: "mic_alder" becomes
    // ":/OVMicPackage/images/mic_alder.svg".
    const QString path = QStringLiteral(":/OVMicPackage/images/%1.svg").arg(name);
    if (!QFile::exists(path))
        return {};
    QSvgRenderer renderer(path);
    // A file that does not parse also yields a null image, never a blank one of some size.
    if (!renderer.isValid())
        return {};
    // Drawn at the SVG's own default size. The image is filled with transparent first because a
    // new QImage's pixels are not initialised.
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

} // namespace

// points[0] is the low shelf, points[1] to points[4] are the peaking bands and points[5] is the
// high shelf. An empty optional leaves that band unset.
Mic::Mic(const MicModelRow& row)
    : fullname(QString::fromUtf8(row.fullname)), shortname(QString::fromUtf8(row.shortname)),
      info(QString::fromUtf8(row.info)), gainFactor(row.gainFactor), category(row.category),
      hasReverb(row.hasReverb), lowShelfProperties(row.points[0]), peakingProperties1(row.points[1]),
      peakingProperties2(row.points[2]), peakingProperties3(row.points[3]), peakingProperties4(row.points[4]),
      highShelfProperties(row.points[5])
{
    const QString word = QString::fromUtf8(row.picture);
    image = picture(word);
    // The small picture is the same word plus "_small", for example "mic_alder_small". Each
    // picture is empty if it alone is missing.
    smallImage = picture(word + QStringLiteral("_small"));
}

std::vector<std::unique_ptr<Mic>> Mic::models(MicCategory category)
{
    std::vector<std::unique_ptr<Mic>> list;
    // The temporary returned by allModels() lives until the loop ends. Matching entries are moved
    // out, and the rest are destroyed with it.
    for (auto& mic : allModels())
        if (mic->category == category)
            list.push_back(std::move(mic));
    return list;
}

} // namespace OVMicPackage
