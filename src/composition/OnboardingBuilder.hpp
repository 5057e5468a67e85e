#pragma once

#include <memory>

#include "ui/app/AppController.hpp"

namespace tarnwick {

class CaptureSlot;
class Preferences;
class TarnwickApp;

// The first start's onboarding: the key sounds of its typing test, the one
// request that switches the desktop's accessibility bus on (the consent
// stored with its time), the stored end of the onboarding, and the grant that
// starts capture. Needs capture's slot (read when a screen asks), the
// preferences and the application, which outlive it.
AppController::Onboarding buildOnboarding(CaptureSlot& capture, Preferences& preferences, TarnwickApp& app);

}  // namespace tarnwick
