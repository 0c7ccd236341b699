// The emulated PC as a whole: the display hardware that is there from
// power-on.
#pragma once

class EmulatedSvgaCard;

// The card the PC powered on with.
EmulatedSvgaCard &EmulatedPcCard();
