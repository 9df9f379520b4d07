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
    <message>
        <source>There is no temporary folder for the help page.</source>
        <translation>Es gibt keinen temporären Ordner für die Hilfeseite.</translation>
    </message>
    <message>
        <source>No web browser was found (%1).</source>
        <translation>Es wurde kein Webbrowser gefunden (%1).</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>TactivaPreferences: no display to show the preferences on; start it in a desktop session (DISPLAY or WAYLAND_DISPLAY set)</source>
        <translation>TactivaPreferences: keine Anzeige, um die Einstellungen zu zeigen; starten Sie es in einer Desktop-Sitzung (DISPLAY oder WAYLAND_DISPLAY gesetzt)</translation>
    </message>
    <message>
        <source>%1: the display %2 refused access; set XAUTHORITY to the file that holds its cookie</source>
        <translation>%1: die Anzeige %2 hat den Zugang verweigert; setzen Sie XAUTHORITY auf die Datei mit ihrem Cookie</translation>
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
