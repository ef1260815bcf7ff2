#pragma once

#include <functional>

namespace pondril {

// One adjustable constant of the window's layout (for instance the sidebar's leading offset).
// Changing it asks the owner to lay its views out again.
class LayoutConstant {
public:
    explicit LayoutConstant(int constant = 0) : constant_(constant) {}

    int constant() const { return constant_; }
    void setConstant(int value) {
        if (value == constant_)
            return;
        constant_ = value;
        if (changed)
            changed();
    }

    std::function<void()> changed;

private:
    int constant_;
};

} // namespace pondril
