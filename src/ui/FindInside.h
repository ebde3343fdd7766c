// The first window of a class among a window's descendants, for windows that
// the toolkit builds inside its own dialogs and frames.
#pragma once

#include <wx/window.h>

template <class T> T* FindInside(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren()) {
        if (auto* found = wxDynamicCast(child, T))
            return found;
        if (T* inner = FindInside<T>(child))
            return inner;
    }
    return nullptr;
}
