#pragma once

#include "processor/PlimvareProcessor.h"

namespace plimvare::test
{
/** Sets a parameter the way the host and the editor do, through its normalised value. */
inline void setPlainValue (PlimvareProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace plimvare::test
