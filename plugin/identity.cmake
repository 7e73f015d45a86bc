# Everything a host sees of the plug-in's identity, in one place.
set(PLIMVARE_PRODUCT_NAME      "Plimvare")
set(PLIMVARE_COMPANY_NAME      "Quenderal")
set(PLIMVARE_COMPANY_WEBSITE   "")
set(PLIMVARE_COMPANY_EMAIL     "")
set(PLIMVARE_MANUFACTURER_CODE "Qndr")
set(PLIMVARE_PLUGIN_CODE       "Plmv")
set(PLIMVARE_VERSION           "0.1.0")
set(PLIMVARE_VST3_CATEGORIES   Fx Tools)   # "Fx|Tools"; the class flags stay 0

# Switches of JUCE's client. Not replacing a VST2 plug-in keeps the class
# identifiers derived from the two codes; the splash screen may be off under the GPL.
set(PLIMVARE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)
