// Transfers made on the window's thread (Connect, authorise, Extend, the
// update check) run on a helper thread while the window's thread keeps
// painting; after a moment a small box says what is awaited and offers
// Cancel. Every other window is disabled meanwhile, so no other command can
// start while the first one waits.
#pragma once

#include <atomic>
#include <functional>

#include "Common/EasyCurl.h"

class wxDialog;

class TransferWait : public TransferRunner {
public:
    // Makes the calling thread's transfers run through this object.
    void Install();

    int Run(const std::function<int()>& perform) override;
    bool CancelRequested() const override { return cancelled; }

    // Called on every round of the wait while the box is shown; for tests,
    // which have no other way in while the window's thread waits.
    static void SetWhileShown(std::function<void(wxDialog*)> callback);

    // How long a transfer runs before the box appears, in milliseconds.
    static constexpr long kShowAfterMs = 500;

private:
    std::atomic<bool> cancelled{false};
    bool running = false;
};

// The one object that serves the window's thread.
TransferWait& GuiTransferWait();
