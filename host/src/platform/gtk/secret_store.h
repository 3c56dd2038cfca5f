#pragma once

// Secrets in the desktop's Secret Service (GNOME Keyring, KWallet) through libsecret: one item per
// key, found by the application identifier and the key.

#include "core/shell.h"

namespace qimu::gtk {

class LibsecretStore final : public SecretStore {
  public:
    void lookup(const std::string& key, Done done) override;
    void store(const std::string& key, const std::string& value, Done done) override;
    void clear(const std::string& key, Done done) override;
};

}  // namespace qimu::gtk
