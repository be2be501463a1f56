// The secret store over libsecret.
#include "platform/ui/secret_store.h"

#include <libsecret/secret.h>

#include <cstdlib>

namespace {

// One static schema serves store, lookup and delete, since an entry is found by schema name and
// "name" attribute together. Changing either would leave secrets stored earlier out of reach.
const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "com.ostrela.ZorvStudio.Secret",
      SECRET_SCHEMA_NONE,
      {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Takes ownership of the error and frees it, after copying its message. A null error gives the
// general text, which is also what a lookup without a match reports.
bool Fail(GError* error, std::string* pError) {
  if (pError) *pError = error ? error->message : "the secret store refused";
  if (error) g_error_free(error);
  return false;
}

// Without a session bus there is no secret service; asking would only wait.
bool HasSessionBus() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // A variable that is set but empty counts as no bus.
  return bus && *bus;
}

}  // namespace

bool AfxSecretStoreAvailable() {
  if (!HasSessionBus()) return false;
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (!service) {
    if (error) g_error_free(error);
    return false;
  }
  // Only the answer matters here, so the reference is given back at once.
  g_object_unref(service);
  return true;
}

bool AfxStoreSecret(const std::string& name, const std::string& secret, std::string* pError) {
  if (!HasSessionBus()) return Fail(nullptr, pError);
  GError* error = nullptr;
  // The label is for display; the "name" attribute is the key. The last null ends the attribute
  // list and must stay.
  gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, ("Zorv Studio: " + name).c_str(),
                                           secret.c_str(), nullptr, &error, "name", name.c_str(), nullptr);
  return ok ? true : Fail(error, pError);
}

bool AfxLookupSecret(const std::string& name, std::string& secret, std::string* pError) {
  // Cleared first, so a failed lookup never leaves the caller's old value in place.
  secret.clear();
  if (!HasSessionBus()) return Fail(nullptr, pError);
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(Schema(), nullptr, &error, "name", name.c_str(), nullptr);
  if (!value) return Fail(error, pError);
  secret = value;
  secret_password_free(value);
  return true;
}

bool AfxDeleteSecret(const std::string& name, std::string* pError) {
  if (!HasSessionBus()) return Fail(nullptr, pError);
  GError* error = nullptr;
  gboolean ok = secret_password_clear_sync(Schema(), nullptr, &error, "name", name.c_str(), nullptr);
  // A false result alone can also mean that nothing matched. In that case the function returns
  // false and leaves *pError untouched.
  if (error) return Fail(error, pError);
  return ok != FALSE;
}
