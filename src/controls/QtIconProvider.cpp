// The wizard's icons for tree items, by file extension.
#include "controls/QtIconProvider.h"

#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace quillon {

namespace {

// The fallback kind, used when a name has no extension or the MIME database gives no generic icon
// name.
constexpr char kGenericFile[] = "application-x-generic";

// Accent colours of the drawn icons, for desktops without an icon theme.
QColor accentOf(const QString& kind) {
    // Keys are generic icon names; any other kind gets the fallback colour on the return line.
    static const QHash<QString, QColor> accents{
        {QStringLiteral("text-x-generic"), QColor(0x6b, 0x77, 0x8c)},
        {QStringLiteral("x-office-document"), QColor(0x2f, 0x6f, 0xde)},
        {QStringLiteral("x-office-spreadsheet"), QColor(0x1f, 0x9d, 0x55)},
        {QStringLiteral("x-office-presentation"), QColor(0xe8, 0x71, 0x0a)},
        {QStringLiteral("image-x-generic"), QColor(0x8e, 0x44, 0xad)},
        {QStringLiteral("audio-x-generic"), QColor(0xd6, 0x33, 0x84)},
        {QStringLiteral("video-x-generic"), QColor(0xc0, 0x39, 0x2b)},
        {QStringLiteral("package-x-generic"), QColor(0xa0, 0x62, 0x2d)},
        {QStringLiteral("application-x-executable"), QColor(0x34, 0x49, 0x5e)},
        {QStringLiteral("text-x-script"), QColor(0x0f, 0x9d, 0x9a)},
        {QStringLiteral("text-html"), QColor(0x0f, 0x9d, 0x9a)},
    };
    return accents.value(kind, QColor(0x9a, 0xa5, 0xb1));
}

// A transparent square of `size` pixels, drawn on as a 16 by 16 grid.
QPixmap drawnIcon(int size, const std::function<void(QPainter&)>& draw) {
    // The painter is scaled by size / 16, so the draw functions always work on a 16-unit grid:
    // size 32 doubles every coordinate.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    draw(painter);
    return pixmap;
}

// The darker tab is drawn first, and the front body, starting at y = 5, covers its lower edge.
void drawFolder(QPainter& painter) {
    QPainterPath back;
    back.moveTo(1.5, 4);
    back.lineTo(1.5, 3);
    back.quadTo(1.5, 2, 2.5, 2);
    back.lineTo(6, 2);
    back.lineTo(7.5, 3.5);
    back.lineTo(13.5, 3.5);
    back.quadTo(14.5, 3.5, 14.5, 4.5);
    back.lineTo(14.5, 6);
    back.lineTo(1.5, 6);
    back.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xe0, 0x9b, 0x1a));
    painter.drawPath(back);
    painter.setBrush(QColor(0xf5, 0xbd, 0x3c));
    painter.drawRoundedRect(QRectF(1.5, 5, 13, 9), 1.2, 1.2);
}

// A page with a folded top-right corner and an accent-coloured band across its foot.
void drawFile(QPainter& painter, const QColor& accent) {
    QPainterPath page;
    page.moveTo(3, 1.5);
    page.lineTo(9.5, 1.5);
    page.lineTo(13, 5);
    page.lineTo(13, 14.5);
    page.lineTo(3, 14.5);
    page.closeSubpath();
    painter.setPen(QPen(QColor(0x9a, 0xa3, 0xae), 0.8));
    painter.setBrush(Qt::white);
    painter.drawPath(page);
    QPainterPath fold;
    fold.moveTo(9.5, 1.5);
    fold.lineTo(9.5, 5);
    fold.lineTo(13, 5);
    painter.drawPath(fold);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawRect(QRectF(3.4, 10, 9.2, 4.1));
}

// The theme's icon where the desktop has one, else a drawn one.
QIcon iconFor(int index, const QString& kind) {
    // A folder index ignores `kind` and asks the theme for "folder".
    const bool folder = index == QtIconProvider::kFolderIcon;
    const QString themed = folder ? QStringLiteral("folder") : kind;
    if (QIcon::hasThemeIcon(themed)) return QIcon::fromTheme(themed);
    const QColor accent = accentOf(kind);
    QIcon icon;
    // Both 16 and 32 pixel pixmaps are added so the icon can pick the closer size when drawn.
    for (const int size : {16, 32})
        icon.addPixmap(drawnIcon(size, [&](QPainter& painter) {
            if (folder)
                drawFolder(painter);
            else
                drawFile(painter, accent);
        }));
    return icon;
}

}  // namespace

// The extension is the text after the last dot, with only ASCII capitals lowered: "Archive.TAR.GZ"
// gives "gz", and a name with no dot gives an empty extension that maps to the generic kind.
int QtIconProvider::fileIconIndex(const std::u16string& name) const {
    const auto dot = name.rfind(u'.');
    std::u16string extension = dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
    for (char16_t& c : extension)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');

    // Each extension is looked up in the MIME database once; later calls return the cached index.
    std::lock_guard lock(mutex);
    if (const auto known = byExtension.find(extension); known != byExtension.end()) return known->second;
    QString kind = QString::fromLatin1(kGenericFile);
    if (!extension.empty()) {
        static const QMimeDatabase database;
        // A dummy file name matched by extension alone, so no file is read.
        const QString probe = QStringLiteral("x.") + QString::fromStdU16String(extension);
        const QString generic = database.mimeTypeForFile(probe, QMimeDatabase::MatchExtension).genericIconName();
        if (!generic.isEmpty()) kind = generic;
    }
    // Extensions whose generic icon names match share one index, so "htm" and "html" resolve to a
    // single icon.
    const int index = indexForKind(kind);
    byExtension.emplace(std::move(extension), index);
    return index;
}

// The lock is held.
int QtIconProvider::indexForKind(const QString& kind) const {
    // Indices count from kFirstFileIcon in first-seen order; kinds are only appended, so an index
    // once handed out keeps its kind.
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == kind) return kFirstFileIcon + static_cast<int>(i);
    kinds.push_back(kind);
    return kFirstFileIcon + static_cast<int>(kinds.size() - 1);
}

QIcon QtIconProvider::icon(int index) const {
    QString kind;
    {
        std::lock_guard lock(mutex);
        if (const auto known = made.constFind(index); known != made.constEnd()) return *known;
        const auto slot = static_cast<std::size_t>(index - kFirstFileIcon);
        // Any index that is not the folder and was never returned by fileIconIndex gives a null
        // icon.
        if (index != kFolderIcon && (index < kFirstFileIcon || slot >= kinds.size())) return {};
        if (index != kFolderIcon) kind = kinds[slot];
    }
    // The icon is built outside the lock, then cached so later calls return it directly.
    const QIcon icon = iconFor(index, kind);
    std::lock_guard lock(mutex);
    made.insert(index, icon);
    return icon;
}

}  // namespace quillon
