// The one view's state: where the viewer's files reach it, how a view begins, the reset.
#include "viewer/viewer_state.h"

#include "viewer/viewer.h"

namespace {

ViewerState state;

}  // namespace

ViewerState& viewer_view() {
    return state;
}

void viewer_view_begin() {
    const bool fail_allocation = state.fail_allocation;
    viewer_state_reset();
    state.fail_allocation = fail_allocation;
}

void viewer_state_reset() {
    delete[] state.buffer;
    state = ViewerState{};
}

void viewer_fail_next_allocation() {
    state.fail_allocation = true;
}
