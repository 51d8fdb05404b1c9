#pragma once
// A Messenger for tests: records every message and answers from a queue
// (default: OK for OK boxes, Yes for questions, No for three-way questions,
// which discards as the editors did before they asked), so nothing blocks.
#include <deque>
#include <string>
#include <vector>

#include "common/messages.h"

namespace quorvel {

class RecordingMessenger : public Messenger {
public:
    struct Shown {
        std::string text;
        MsgIcon icon;
        MsgButtons buttons;
        MsgAnswer default_answer;  // what Enter would have answered
        std::string yes_text, no_text, cancel_text;
    };
    std::vector<Shown> shown;
    std::deque<MsgAnswer> answers;

    using Messenger::show;
    MsgAnswer show(const std::string& text, MsgIcon icon, MsgButtons buttons, const MsgChoice& choice) override {
        shown.push_back({text, icon, buttons, choice.default_answer, choice.yes_text, choice.no_text,
                         choice.cancel_text});
        if (!answers.empty()) {
            MsgAnswer a = answers.front();
            answers.pop_front();
            return a;
        }
        switch (buttons) {
            case MsgButtons::YesNo: return MsgAnswer::Yes;
            case MsgButtons::YesNoCancel: return MsgAnswer::No;
            case MsgButtons::Ok: break;
        }
        return MsgAnswer::Ok;
    }
    void clear() { shown.clear(); }
    const std::string& last() const {
        static const std::string none;
        return shown.empty() ? none : shown.back().text;
    }
};

}  // namespace quorvel
