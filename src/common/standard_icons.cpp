#include "common/standard_icons.h"

#include <QHash>
#include <QWidget>

namespace quorvel {

QIcon standard_icon(const QWidget* widget, QStyle::StandardPixmap glyph) {
    // The user interface's thread only, as every widget; QIcon shares its pixmaps.
    static QHash<int, QIcon> decoded;
    auto it = decoded.find(glyph);
    if (it == decoded.end()) it = decoded.insert(glyph, widget->style()->standardIcon(glyph, nullptr, widget));
    return *it;
}

}  // namespace quorvel
