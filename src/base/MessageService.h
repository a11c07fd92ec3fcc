// The one way the wizard puts a message box in front of the user, so that tests can
// answer in its place.
#pragma once

#include <string>

namespace quillon {

class MessageService {
public:
    enum class Icon { Information, Question };
    // The button Enter presses in a question.
    enum class Answer { Yes, No };

    virtual ~MessageService() = default;

    // An information box with OK.
    virtual void information(const std::string& text) = 0;
    // A Yes/No box; true means Yes.
    virtual bool question(const std::string& text, Icon icon = Icon::Question, Answer preset = Answer::Yes) = 0;
};

}  // namespace quillon
