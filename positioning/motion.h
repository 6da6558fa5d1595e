// The 100 ms routine that advances moving voices and the listener by their velocity.
#pragma once

struct ProviderInstance;

void MotionService(ProviderInstance& instance);
