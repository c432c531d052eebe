#include "resources/appimages.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

// The images live in a static library; registering them here keeps them available even where a
// linker would drop an initialiser that nothing refers to. Outside any namespace, as the macro
// declares the initialiser where it stands.
static void registerImages()
{
    Q_INIT_RESOURCE(tarlis_images);
}

namespace appimages {

QPixmap logo()
{
    registerImages();
    return QPixmap(QStringLiteral(":/images/logo.png"));
}

QIcon applicationIcon()
{
    registerImages();
    QIcon icon;
    const QDir images(QStringLiteral(":/images"));
    for (const QString &name : images.entryList({ QStringLiteral("tarlis-*.png") }, QDir::Files))
        icon.addFile(images.filePath(name));
    return icon;
}

} // namespace appimages

void installApplicationIcon()
{
    QGuiApplication::setWindowIcon(appimages::applicationIcon());
}
