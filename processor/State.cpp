#include "processor/PlimvareProcessor.h"
#include "processor/StateText.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace
{
const juce::Identifier gainDbProperty ("gainDb");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier parameterType ("PARAM");

// Far outside any range, yet small enough that the engine's float factor stays finite.
constexpr double loadedGainLimitDb = 100.0;

double loadedGainDb (const juce::var& text)
{
    const auto gainDb = (double) text;

    if (! std::isfinite (gainDb))
        return 0.0;

    return juce::jlimit (-loadedGainLimitDb, loadedGainLimitDb, gainDb);
}

// In ascending order, the order in which missing parameters are added to a loaded tree.
juce::StringArray sortedParameterIds()
{
    juce::StringArray ids (plimvare::ParamIds::all, (int) std::size (plimvare::ParamIds::all));
    std::sort (ids.begin(), ids.end(), [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
    return ids;
}

// Everything reads the first of repeated attributes while JUCE writes the last, so a save would
// write a value other than the one in use; keep only the first.
void dropRepeatedProperties (juce::ValueTree root)
{
    std::vector<juce::ValueTree> pending { root };

    while (! pending.empty())
    {
        auto node = pending.back();
        pending.pop_back();

        juce::NamedValueSet firsts;

        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);

            if (! firsts.contains (name))
                firsts.set (name, node.getProperty (name));
        }

        if (firsts.size() != node.getNumProperties())
        {
            node.removeAllProperties (nullptr);

            for (const auto& property : firsts)
                node.setProperty (property.name, property.value, nullptr);
        }

        for (const auto& child : node)
            pending.push_back (child);
    }
}

// JUCE passes NaN through its limiting, so a "value" that reads as NaN is taken as a text that is not
// a number; and a parameter that no child names would drop to its default, so it gets a child with its
// current value, after the block's own children, in ascending order of identifiers.
void mendParameterChildren (juce::ValueTree& loaded, juce::AudioProcessorValueTreeState& apvts,
                            const juce::StringArray& ids)
{
    juce::StringArray named;

    for (auto child : loaded)
    {
        const auto id = child.getProperty (idProperty).toString();

        if (! ids.contains (id))
            continue;

        named.addIfNotAlreadyThere (id);

        if (std::isnan ((double) child.getProperty (valueProperty)))
            child.setProperty (valueProperty, 0.0, nullptr);
    }

    for (const auto& id : ids)
        if (! named.contains (id))
            loaded.appendChild (juce::ValueTree (parameterType, { { idProperty, id },
                                                                  { valueProperty, (double) apvts.getRawParameterValue (id)->load() } }),
                                nullptr);
}

// JUCE's number text is undefined for NaN, which a host can set a parameter to.
void replaceNotANumber (juce::ValueTree& state, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : state)
    {
        const auto* value = child.getPropertyPointer (valueProperty);

        if (value == nullptr || ! value->isDouble() || ! std::isnan ((double) *value))
            continue;

        if (auto* parameter = apvts.getParameter (child.getProperty (idProperty).toString()))
            child.setProperty (valueProperty, (double) parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }
}
} // namespace

void PlimvareProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    auto gainDb = rideGainDb.load();

    if (std::isnan (gainDb))
        gainDb = 0.0;

    replaceNotANumber (state, apvts);
    state.setProperty (gainDbProperty, gainDb, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PlimvareProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto text = plimvare::readStateText (data, sizeInBytes);

    if (! text.has_value() || ! plimvare::isSafeToParse (*text))
        return;

    const auto xml = juce::parseXML (*text);

    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    auto loaded = juce::ValueTree::fromXml (*xml);
    dropRepeatedProperties (loaded);
    mendParameterChildren (loaded, apvts, sortedParameterIds());

    rideGainDb.store (loadedGainDb (loaded.getProperty (gainDbProperty, 0.0)));
    apvts.replaceState (loaded);
}
