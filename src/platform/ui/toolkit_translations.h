#pragma once
// The toolkit's own texts (the buttons and labels of its standard dialogs, such as the save
// panel) in the interface language: Simplified Chinese from the toolkit's translation
// catalogues that the system provides, English built in. Main thread only.

namespace tarnix::platform {

// Installs the catalogues of the language, replacing those of the previous call; false when
// Chinese is asked for and no catalogue could be loaded (the dialogs then stay in English).
bool applyToolkitLanguage(bool chinese);

}  // namespace tarnix::platform
