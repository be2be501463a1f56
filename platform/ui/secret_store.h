// Stands in for the protected storage of the current user (the data
// protection functions that kept secrets encrypted for one user): secrets go
// to the desktop's secret store (the freedesktop secret service, through
// libsecret), never into the settings in clear. Each secret is found by a
// name (for example the setting it belongs to).
#pragma once

#include <string>

// Whether a secret service answers on this desktop.
bool AfxSecretStoreAvailable();
// Stores or replaces the secret of that name; false (with *pError) when the
// store cannot be reached or refuses.
bool AfxStoreSecret(const std::string& name, const std::string& secret, std::string* pError = nullptr);
// The secret of that name; false when there is none or the store cannot be reached.
bool AfxLookupSecret(const std::string& name, std::string& secret, std::string* pError = nullptr);
bool AfxDeleteSecret(const std::string& name, std::string* pError = nullptr);
