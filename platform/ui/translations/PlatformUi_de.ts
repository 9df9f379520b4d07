<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CPasswordDialog</name>
    <message>
        <source>Type your own password, the password of the user %1.</source>
        <translation>Geben Sie Ihr eigenes Passwort ein, das Passwort des Benutzers %1.</translation>
    </message>
    <message>
        <source>The password was refused too often. The administrator rights were not granted, and the program ends.</source>
        <translation>Das Passwort wurde zu oft abgelehnt. Die Administratorrechte wurden nicht erteilt, und das Programm wird beendet.</translation>
    </message>
    <message>
        <source>Authentication</source>
        <translation>Authentifizierung</translation>
    </message>
    <message>
        <source>Type your user name and password.</source>
        <translation>Geben Sie Ihren Benutzernamen und Ihr Passwort ein.</translation>
    </message>
    <message>
        <source>User Name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Type your password.</source>
        <translation>Geben Sie Ihr Passwort ein.</translation>
    </message>
</context>
<context>
    <name>HttpTransfer</name>
    <message>
        <source>the proxy&apos;s demand for credentials was refused</source>
        <translation>die Anmeldedaten, die der Proxy verlangte, wurden verweigert</translation>
    </message>
    <message>
        <source>the proxy refused the user name and password</source>
        <translation>der Proxy hat Benutzername und Passwort abgelehnt</translation>
    </message>
    <message>
        <source>not finished within %1 s</source>
        <translation>nicht innerhalb von %1 s fertig</translation>
    </message>
    <message>
        <source>no answer for %1 s</source>
        <translation>keine Antwort seit %1 s</translation>
    </message>
    <message>
        <source>less than %1 bytes arrived in %2 s</source>
        <translation>weniger als %1 Bytes kamen in %2 s an</translation>
    </message>
    <message>
        <source>the answer is larger than the %1 bytes expected</source>
        <translation>die Antwort ist größer als die erwarteten %1 Bytes</translation>
    </message>
    <message>
        <source>not enough free space for the %1 bytes announced</source>
        <translation>nicht genug freier Speicherplatz für die angekündigten %1 Bytes</translation>
    </message>
    <message>
        <source>cannot write the file</source>
        <translation>die Datei kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>the server answered %1 %2</source>
        <translation>der Server antwortete %1 %2</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>keine Antwort</translation>
    </message>
    <message>
        <source>%1 of %2 bytes arrived</source>
        <translation>%1 von %2 Bytes kamen an</translation>
    </message>
</context>
<context>
    <name>OutsideFile</name>
    <message>
        <source>it does not exist</source>
        <translation>die Datei existiert nicht</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>es ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>it is reached through a link that is not followed</source>
        <translation>der Weg dorthin führt über eine Verknüpfung, der nicht gefolgt wird</translation>
    </message>
    <message>
        <source>it lies where another user can change it, and that user could not read it</source>
        <translation>die Datei liegt, wo ein anderer Benutzer etwas ändern kann, und dieser Benutzer dürfte sie nicht lesen</translation>
    </message>
    <message>
        <source>it cannot be read</source>
        <translation>die Datei kann nicht gelesen werden</translation>
    </message>
</context>
<context>
    <name>ProxyAuth</name>
    <message>
        <source>Proxy Authentication</source>
        <translation>Proxy-Authentifizierung</translation>
    </message>
    <message>
        <source>The proxy refused the user name and password. Please try again.</source>
        <translation>Der Proxy hat Benutzername und Passwort abgelehnt. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Proxy Host:</source>
        <translation>Proxy-Host:</translation>
    </message>
    <message>
        <source>User Name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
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
        <source>Proxy Authentication Required</source>
        <translation>Proxy-Authentifizierung erforderlich</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Authentication</source>
        <translation>Authentifizierung</translation>
    </message>
    <message>
        <source>Incorrect password. Please try again.</source>
        <translation>Falsches Passwort. Bitte versuchen Sie es erneut.</translation>
    </message>
</context>
</TS>
