/*
 * Keeps one error text under a mutex: a new one replaces the last, and readers get a copy that
 * later changes cannot touch.
 */
#include "host/errors.h"

#include "host/trace.h"

namespace zau {

void ErrorText::set(std::string_view text) {
    trace("error: %.*s", static_cast<int>(text.size()), text.data());
    std::lock_guard guard(mutex_);
    text_.assign(text);
}

std::string ErrorText::get() const {
    std::lock_guard guard(mutex_);
    return text_;
}

void ErrorText::clear() {
    std::lock_guard guard(mutex_);
    text_.clear();
}

}  // namespace zau
