#pragma once
// Messenger that shows a modal QMessageBox over a parent window.
#include <QPointer>
#include <QWidget>

#include "common/messages.h"

namespace quorvel {

// The title of every message box.
inline constexpr const char* Program_Display_Name = "Quorvel";

class QtMessenger : public Messenger {
public:
    explicit QtMessenger(QWidget* parent = nullptr) : parent_(parent) {}
    void set_parent(QWidget* parent) { parent_ = parent; }
    using Messenger::show;
    MsgAnswer show(const std::string& text, MsgIcon icon, MsgButtons buttons, const MsgChoice& choice) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace quorvel
