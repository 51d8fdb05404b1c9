#include "app/main_window.h"

#include "app/app_state.h"

namespace quorvel {

TFQuorvelFirmWare::TFQuorvelFirmWare(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromUtf8(Window_Caption));
    resize(694, 440);
}

}  // namespace quorvel
