// A view's trackers form a list through the trackers themselves, headed in the view, so
// watching and letting go cost no allocation.
#include "platform/interface/ViewTracker.h"

#include "platform/interface/BView.h"

namespace platform {

ViewTracker& ViewTracker::operator=(const ViewTracker& other)
{
    if (this != &other) {
        Watch(other.fView);
        fGone = other.fGone;
    }
    return *this;
}

ViewTracker& ViewTracker::operator=(BView* view)
{
    Watch(view);
    return *this;
}

void ViewTracker::Watch(BView* view)
{
    fGone = false;
    if (view == fView)
        return;
    if (fView) {
        if (fPrevious)
            fPrevious->fNext = fNext;
        else
            fView->fTrackers = fNext;
        if (fNext)
            fNext->fPrevious = fPrevious;
        fPrevious = fNext = nullptr;
    }
    fView = view;
    if (view) {
        fNext = view->fTrackers;
        if (fNext)
            fNext->fPrevious = this;
        view->fTrackers = this;
    }
}

void ViewTracker::ViewGoes(BView* view)
{
    ViewTracker* tracker = view->fTrackers;
    view->fTrackers = nullptr;
    while (tracker) {
        ViewTracker* next = tracker->fNext;
        tracker->fView = nullptr;
        tracker->fGone = true;
        tracker->fPrevious = tracker->fNext = nullptr;
        tracker = next;
    }
}

} // namespace platform
