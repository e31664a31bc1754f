/*
 * Forwards one call to the polyphase-table and low-pass modules, which drop their own designs.
 */
#include "convert/design_cache.h"

#include "convert/fft_lowpass.h"
#include "convert/polyphase_table.h"

void forgetFilterDesigns() {
  forgetPolyphaseTables();
  forgetLowpassSpectra();
}
