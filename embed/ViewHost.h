#pragma once

#include <memory>

class QWidget;

namespace embed {

// The place in the runner's window that the application fills. UI thread only.
class ViewHost {
public:
    virtual ~ViewHost() = default;

    // Shows the view as the application's root view, in place of any earlier one, which is deleted
    // once control returns to the event loop (it may be the view whose handler is running). The
    // host owns the view from here on.
    virtual void setRootView(std::unique_ptr<QWidget> view) = 0;

    // The root view shown now, or null before the first setRootView.
    virtual QWidget* rootView() const = 0;
};

} // namespace embed
