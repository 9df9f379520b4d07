<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CTactivaPreferences</name>
    <message>
        <location filename="../ui/TactivaPreferences.ui" line="26"/>
        <source>Tactiva</source>
        <translation>Tactiva</translation>
    </message>
    <message>
        <location filename="../ui/TactivaPreferences.ui" line="54"/>
        <source>Tactiva Enabled</source>
        <translation>Tactiva eingeschaltet</translation>
    </message>
    <message>
        <location filename="../ui/TactivaPreferences.ui" line="91"/>
        <source>OpenOffice.org Impress</source>
        <translation>OpenOffice.org Impress</translation>
    </message>
    <message>
        <location filename="../ui/TactivaPreferences.ui" line="104"/>
        <source>OpenOffice.org Draw</source>
        <translation>OpenOffice.org Draw</translation>
    </message>
    <message>
        <location filename="../ui/TactivaPreferences.ui" line="117"/>
        <source>OpenOffice.org Calc</source>
        <translation>OpenOffice.org Calc</translation>
    </message>
    <message>
        <location filename="../ui/TactivaPreferences.ui" line="130"/>
        <source>OpenOffice.org Writer</source>
        <translation>OpenOffice.org Writer</translation>
    </message>
    <message>
        <location filename="../ui/TactivaPreferences.ui" line="180"/>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <location filename="../ui/TactivaPreferences.ui" line="230"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../ui/TactivaPreferences.ui" line="263"/>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location filename="../ui/TactivaPreferences.cpp" line="98"/>
        <source>Cannot open Help.</source>
        <translation>Die Hilfe kann nicht geöffnet werden.</translation>
    </message>
    <message>
        <location filename="../core/InkPreferences.cpp" line="55"/>
        <source>The preferences could not be saved to %1.</source>
        <translation>Die Einstellungen konnten nicht in %1 gespeichert werden.</translation>
    </message>
</context>
</TS>
