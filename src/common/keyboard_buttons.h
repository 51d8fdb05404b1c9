#pragma once
// Keyboard access to buttons shared by every window.

namespace quorvel {

// Makes Enter (Return or the keypad's) press the focused push or tool button,
// as Space does, in every window of the application; check boxes and radio
// buttons keep their own keys. Installed once per application; each window
// calls it so that windows built alone (tests, tools) behave the same.
void install_enter_presses_buttons();

}  // namespace quorvel
