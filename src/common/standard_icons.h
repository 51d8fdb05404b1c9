#pragma once
// The style's standard icons, each decoded once per process: the editors and the
// parameters dialog put the same few on their buttons.
#include <QIcon>
#include <QStyle>

class QWidget;

namespace quorvel {

QIcon standard_icon(const QWidget* widget, QStyle::StandardPixmap glyph);

}  // namespace quorvel
