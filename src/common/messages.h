#pragma once
// The one way every message box is shown. The Qt implementation shows a modal
// box; tests install a recorder that sees and answers every message.
#include <string>

namespace quorvel {

enum class MsgIcon { Error, Warning, Information, Confirmation };
// YesNoCancel: a three-way question (e.g. save, discard, go back).
// YesNoDefaultNo: a question whose Yes changes a plant; Enter answers No.
enum class MsgButtons { Ok, YesNo, YesNoCancel, YesNoDefaultNo };
enum class MsgAnswer { Ok, Yes, No, Cancel };

class Messenger {
public:
    virtual ~Messenger() = default;
    virtual MsgAnswer show(const std::string& text, MsgIcon icon, MsgButtons buttons) = 0;

    void error(const std::string& text) { show(text, MsgIcon::Error, MsgButtons::Ok); }
    void warning(const std::string& text) { show(text, MsgIcon::Warning, MsgButtons::Ok); }
    void info(const std::string& text) { show(text, MsgIcon::Information, MsgButtons::Ok); }
    bool ask(const std::string& text) {
        return show(text, MsgIcon::Confirmation, MsgButtons::YesNo) == MsgAnswer::Yes;
    }
    // A question whose Yes discards, deletes or changes a plant: No is the default.
    bool ask_default_no(const std::string& text) {
        return show(text, MsgIcon::Confirmation, MsgButtons::YesNoDefaultNo) == MsgAnswer::Yes;
    }
    // Yes, No or Cancel.
    MsgAnswer ask_three_way(const std::string& text) {
        return show(text, MsgIcon::Confirmation, MsgButtons::YesNoCancel);
    }
};

}  // namespace quorvel
