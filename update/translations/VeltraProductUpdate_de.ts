<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>MainWindow</name>
    <message>
        <source>Veltra Product Update</source>
        <translation>Veltra Produktaktualisierung</translation>
    </message>
    <message>
        <source>Check for updates automatically every:</source>
        <translation>Automatisch nach Aktualisierungen suchen alle:</translation>
    </message>
    <message>
        <source>days</source>
        <translation>Tage</translation>
    </message>
    <message>
        <source>Last checked:</source>
        <translation>Zuletzt geprüft:</translation>
    </message>
    <message>
        <source>Connection Options</source>
        <translation>Verbindungsoptionen</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Veltra Product Update</source>
        <translation>Veltra Produktaktualisierung</translation>
    </message>
    <message>
        <source>A new version of Veltra Product Update must be downloaded and installed before you proceed.</source>
        <translation>Eine neue Version der Veltra Produktaktualisierung muss heruntergeladen und installiert werden, bevor Sie fortfahren.</translation>
    </message>
    <message>
        <source>Could not download the new version of Veltra Product Update.</source>
        <translation>Die neue Version der Veltra Produktaktualisierung konnte nicht heruntergeladen werden.</translation>
    </message>
    <message>
        <source>Could not open a Web browser. Please open a Web browser manually and go to: 
</source>
        <translation>Es konnte kein Webbrowser geöffnet werden. Bitte öffnen Sie einen Webbrowser und gehen Sie zu: 
</translation>
    </message>
    <message>
        <source>VeltraProductUpdate: no display to show the update tool on; start it in a desktop session (DISPLAY or WAYLAND_DISPLAY set)</source>
        <translation>VeltraProductUpdate: keine Anzeige, um das Aktualisierungsprogramm zu zeigen; starten Sie es in einer Desktop-Sitzung (DISPLAY oder WAYLAND_DISPLAY gesetzt)</translation>
    </message>
    <message>
        <source>%1: the display %2 refused access; set XAUTHORITY to the file that holds its cookie</source>
        <translation>%1: die Anzeige %2 hat den Zugang verweigert; setzen Sie XAUTHORITY auf die Datei mit ihrem Cookie</translation>
    </message>
</context>
<context>
    <name>update::CProductListController</name>
    <message>
        <source>the catalogue %1 could not be fetched</source>
        <translation>der Katalog %1 konnte nicht abgerufen werden</translation>
    </message>
    <message>
        <source>the catalogue %1 could not be read</source>
        <translation>der Katalog %1 konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>the latest version of %1 could not be read</source>
        <translation>die neueste Version von %1 konnte nicht gelesen werden</translation>
    </message>
</context>
<context>
    <name>update::MainWindow</name>
    <message>
        <source>Product</source>
        <translation>Produkt</translation>
    </message>
    <message>
        <source>Installed version</source>
        <translation>Installierte Version</translation>
    </message>
    <message>
        <source>Latest version</source>
        <translation>Neueste Version</translation>
    </message>
    <message>
        <source>Current</source>
        <comment>an installed version that is the latest</comment>
        <translation>Aktuell</translation>
    </message>
    <message>
        <source>N/A</source>
        <comment>latest version not known</comment>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>Update</source>
        <comment>button: update this product</comment>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>No products found in %1</source>
        <translation>Keine Produkte gefunden in %1</translation>
    </message>
    <message>
        <source>The check failed: %1</source>
        <translation>Die Prüfung ist fehlgeschlagen: %1</translation>
    </message>
</context>
</TS>
