/*
 * Holds the editor's colours as opaque 0xAARRGGBB constants; translucent, lighter or darker shades
 * are derived from them where they are used. Being inline, each is a single object shared by the
 * files that include it.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace plimvare
{
inline const juce::Colour backgroundColour { 0xff14161b };
inline const juce::Colour panelColour      { 0xff1c1f26 };
inline const juce::Colour raisedColour     { 0xff252932 };
inline const juce::Colour gridColour       { 0xff2b303a };
inline const juce::Colour outlineColour    { 0xff3a404c };
inline const juce::Colour dimTextColour    { 0xff8a93a3 };
inline const juce::Colour textColour       { 0xffe6e9ef };
inline const juce::Colour targetColour     { 0xff39c6f4 };
inline const juce::Colour inputColour      { 0xff6f7889 };
inline const juce::Colour outputColour     { 0xff5ee08a };
inline const juce::Colour boostColour      { 0xffff9f43 };
inline const juce::Colour holdColour       { 0xffb98cff };
} // namespace plimvare
