// Export marker of the kvmedia library; everything else in it is hidden.
#pragma once

#define KV_MEDIA_API __attribute__((visibility("default")))
