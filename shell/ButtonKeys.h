#pragma once

namespace travin {

// Return and Enter press the button that has the focus, as Space does, in every window of
// the program (Qt leaves Return to a push button only in a dialog, and never to a tool
// button), once however long the key is held. Installed once, on the application.
void pressButtonsWithReturn();

} // namespace travin
