#include <gtest/gtest.h>

#include "processor/PlimvareProcessor.h"

TEST (Processor, FreshInstanceAnswersTheHost)
{
    PlimvareProcessor processor;
    EXPECT_EQ (processor.getName(), "Plimvare");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (processor.inputLevelDb.load(), -100.0f);
}
