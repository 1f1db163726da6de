#pragma once
#include "commands/host_services.h"

namespace vaelo::host::linux_platform {

// Opens addresses with the desktop's default handler through GIO.
class GioUrlOpener final : public UrlOpener {
 public:
  std::optional<std::string> open(const std::string& url) override;
};

}  // namespace vaelo::host::linux_platform
