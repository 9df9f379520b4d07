<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CTactivaPreferences</name>
    <message>
        <source>Tactiva</source>
        <translation>Tactiva</translation>
    </message>
    <message>
        <source>Tactiva Enabled</source>
        <translation>Tactiva eingeschaltet</translation>
    </message>
    <message>
        <source>OpenOffice.org Impress</source>
        <translation>OpenOffice.org Impress</translation>
    </message>
    <message>
        <source>OpenOffice.org Draw</source>
        <translation>OpenOffice.org Draw</translation>
    </message>
    <message>
        <source>OpenOffice.org Calc</source>
        <translation>OpenOffice.org Calc</translation>
    </message>
    <message>
        <source>OpenOffice.org Writer</source>
        <translation>OpenOffice.org Writer</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The preferences could not be saved to %1.</source>
        <translation>Die Einstellungen konnten nicht in %1 gespeichert werden.</translation>
    </message>
</context>
<context>
    <name>inkprefs::CTactivaPreferences</name>
    <message>
        <source>Cannot open Help.</source>
        <translation>Die Hilfe kann nicht geöffnet werden.</translation>
    </message>
</context>
</TS>
