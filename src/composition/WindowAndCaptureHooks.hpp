#pragma once

#include <memory>

#include "app/TarnwickApp.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

class CaptureSlot;
class MainWindowHost;
class TrayServices;

// The start-up chain's and the shutdown's steps that capture takes: its start
// from the stored settings (which shows the window once capture runs and then
// warms the word lists up in `prewarm`, a handle a quit cancels), the trust
// check and the language seeding, the spelling backfills and the drain at
// quit. `capture` is filled by the time the chain starts capture or its
// backfills.
void addCaptureHooks(TarnwickApp::Hooks& hooks, CaptureSlot& capture, MainWindowHost& window,
                     TaskHandle<void>& prewarm);

// The steps the window and the tray take: the tray's start once the database
// is open and its provider's stop at quit, the fatal start-up alert, the
// notice of what the open did on its own, and the quit through the window's
// controller.
void addWindowHooks(TarnwickApp::Hooks& hooks, MainWindowHost& window, TrayServices& tray);

}  // namespace tarnwick
