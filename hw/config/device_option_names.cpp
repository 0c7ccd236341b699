// The option names and clock-chip names that Device sections and Display
// subsections may give, in the order in which the configured options are
// listed.
#include "config_sections.h"

const ConfigKeyword DeviceOptionNames[] = {
    {0, "legend"}, {1, "swap_hibit"}, {2, "8clocks"}, {3, "16clocks"}, {4, "probe_clocks"},
    {5, "hibit_high"}, {6, "hibit_low"}, {7, "undoc_clocks"}, {10, "intern_disp"},
    {11, "extern_disp"}, {12, "clgd6225_lcd"}, {20, "fast_dram"}, {21, "med_dram"},
    {22, "slow_dram"}, {23, "nomemaccess"}, {24, "nolinear"}, {25, "intel_gx"},
    {26, "no_2mb_banksel"}, {27, "fifo_conservative"}, {31, "fifo_moderate"},
    {28, "fifo_aggressive"}, {29, "mmio"}, {30, "linear"}, {32, "slow_vram"}, {32, "s3_slow_vram"},
    {33, "slow_dram_refresh"}, {33, "s3_slow_dram_refresh"}, {34, "fast_vram"},
    {34, "s3_fast_vram"}, {40, "noaccel"}, {41, "hw_cursor"}, {42, "sw_cursor"}, {43, "no_bitblt"},
    {44, "favour_bitblt"}, {44, "favor_bitblt"}, {45, "no_imageblt"}, {50, "bt485_curs"},
    {51, "ti3020_curs"}, {52, "no_ti3020_curs"}, {57, "ti3026_curs"}, {58, "ibmrgb_curs"},
    {53, "dac_8_bit"}, {54, "sync_on_green"}, {55, "bt482_curs"}, {56, "s3_964_bt485_vclk"},
    {59, "dac_6_bit"}, {70, "spea_mercury"}, {71, "number_nine"}, {72, "stb_pegasus"},
    {73, "elsa_w1000pro"}, {73, "elsa_w1000isa"}, {74, "elsa_w2000pro"}, {75, "diamond"},
    {76, "genoa"}, {77, "stb"}, {78, "hercules"}, {90, "composite"}, {91, "secondary"},
    {92, "pci_hack"}, {93, "power_saver"}, {94, "override_bios"}, {95, "no_block_write"},
    {96, "block_write"}, {97, "no_bios_clocks"}, {98, "s3_invert_vclk"}, {100, "showcache"},
    {101, "fb_debug"}, {110, "8_bit_bus"}, {111, "wait_state"}, {112, "no_wait_state"},
    {113, "crtc_delay"}, {114, "vram_128"}, {115, "vram_256"}, {116, "refresh_20"},
    {117, "refresh_25"}, {118, "vlb_a"}, {119, "vlb_b"}, {120, "sprite_refresh"},
    {120, "screen_refresh"}, {122, "vram_delay_latch"}, {123, "vram_delay_ras"},
    {124, "vram_extend_ras"}, {125, "engine_delay"},
    {-1, nullptr}};

const ConfigKeyword ClockChipNames[] = {
    {1, "icd2061a"}, {1, "ics9161a"}, {1, "dcs2824"}, {3, "sc11412"}, {4, "s3gendac"},
    {4, "s3_sdac"}, {4, "ics5300"}, {9, "ics5342"}, {10, "s3_trio"}, {10, "s3_trio32"},
    {10, "s3_trio64"}, {5, "ti3025"}, {11, "ti3026"}, {12, "ibm_rgb514"}, {12, "ibm_rgb524"},
    {12, "ibm_rgb525"}, {12, "ibm_rgb528"}, {12, "ibm_rgb51x"}, {12, "ibm_rgb52x"},
    {12, "ibm_rgb5xx"}, {6, "ics2595"}, {7, "cirrus"}, {8, "ch8391"}, {13, "stg1703"},
    {-1, nullptr}};
