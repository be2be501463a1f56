// The navigation enumerations shared by the viewer, the NavigationInfo node
// and their callers. The numbers are part of the interface.
#pragma once

enum eNavigationMode : int {
    eNavigationModeWalk = 0,
    eNavigationModeFly = 1,
    eNavigationModeExamine = 2,
    eNavigationModeLookAt = 3,
    eNavigationModeNone = 4
};

enum eNavigationTransitionMode : int {
    eNavigationTransitionAnimate = 0,
    eNavigationTransitionLinear = 1,
    eNavigationTransitionTeleport = 2
};

// The user's speed factor: 0.01, 0.1, 1, 10, 100 and 10000.
enum eUserSpeed : int { eUserSpeed0 = 0, eUserSpeed1, eUserSpeed2, eUserSpeed3, eUserSpeed4, eUserSpeed5 };

// The axes of the programmatic moves.
enum eKvoViewerNavAxis : int { eKvoViewerNavAxisX = 0, eKvoViewerNavAxisY = 1, eKvoViewerNavAxisZ = 2 };
