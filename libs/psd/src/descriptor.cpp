/*
 * Builds descriptor keys, flagged true for a four-character code and false for text, and puts
 * nested descriptors behind shared, immutable ownership.
 */
#include "psd/descriptor.hpp"

namespace psd {

DescriptorKey descriptor_key(std::array<char, 4> code) {
  return {std::string(code.begin(), code.end()), true};
}

DescriptorKey text_key(std::string_view text) { return {std::string(text), false}; }

NestedDescriptor nest(Descriptor descriptor) {
  return {std::make_shared<const Descriptor>(std::move(descriptor))};
}

} // namespace psd
