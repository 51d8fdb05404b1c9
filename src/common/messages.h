#pragma once
// The one way every message box is shown. The Qt implementation shows a modal
// box; tests install a recorder that sees and answers every message.
#include <string>

namespace quorvel {

enum class MsgIcon { Error, Warning, Information, Confirmation };
// YesNoCancel: a three-way question (e.g. save, discard, go back).
enum class MsgButtons { Ok, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Yes, No, Cancel };

// How a box is answered by Enter, and what its buttons say when the standard
// Yes/No/Cancel would not tell the user what happens (empty: the standard text).
struct MsgChoice {
    MsgAnswer default_answer = MsgAnswer::Ok;
    std::string yes_text, no_text, cancel_text;
};

class Messenger {
public:
    virtual ~Messenger() = default;
    virtual MsgAnswer show(const std::string& text, MsgIcon icon, MsgButtons buttons, const MsgChoice& choice) = 0;

    // Enter answers a question with No (or Cancel): a Yes of ours discards,
    // deletes or changes something, so it is never what a stray key press does.
    static MsgChoice safe_default(MsgButtons buttons) {
        MsgChoice c;
        c.default_answer = buttons == MsgButtons::Ok      ? MsgAnswer::Ok
                           : buttons == MsgButtons::YesNo ? MsgAnswer::No
                                                          : MsgAnswer::Cancel;
        return c;
    }
    MsgAnswer show(const std::string& text, MsgIcon icon, MsgButtons buttons) {
        return show(text, icon, buttons, safe_default(buttons));
    }

    void error(const std::string& text) { show(text, MsgIcon::Error, MsgButtons::Ok); }
    void warning(const std::string& text) { show(text, MsgIcon::Warning, MsgButtons::Ok); }
    void info(const std::string& text) { show(text, MsgIcon::Information, MsgButtons::Ok); }
    bool ask(const std::string& text) {
        return show(text, MsgIcon::Confirmation, MsgButtons::YesNo) == MsgAnswer::Yes;
    }
    // Yes, No or Cancel; Enter goes back (Cancel).
    MsgAnswer ask_three_way(const std::string& text) {
        return show(text, MsgIcon::Confirmation, MsgButtons::YesNoCancel);
    }
    // Yes, No or Cancel with buttons that say what they do; Enter goes back.
    MsgAnswer ask_three_way(const std::string& text, std::string yes_text, std::string no_text,
                            std::string cancel_text) {
        MsgChoice c = safe_default(MsgButtons::YesNoCancel);
        c.yes_text = std::move(yes_text);
        c.no_text = std::move(no_text);
        c.cancel_text = std::move(cancel_text);
        return show(text, MsgIcon::Confirmation, MsgButtons::YesNoCancel, c);
    }
};

}  // namespace quorvel
