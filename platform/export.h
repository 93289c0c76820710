// Export marker of the platform library. Everything else is hidden, so the
// library's interface is exactly what its headers mark with KV_PLATFORM_API.
#pragma once

#define KV_PLATFORM_API __attribute__((visibility("default")))
