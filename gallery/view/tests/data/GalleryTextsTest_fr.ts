<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>QObject</name>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>%d items</source>
        <translation>%d éléments</translation>
    </message>
    <message>
        <source>File attachments are not preserved in the Gallery.
Your file attachment will be lost.</source>
        <translation>Les pièces jointes ne sont pas conservées dans la Galerie.
Votre pièce jointe sera perdue.</translation>
    </message>
</context>
<context>
    <name>CGalleryDisplayResources</name>
    <message>
        <source>My Content</source>
        <translation>Contexte faux</translation>
    </message>
</context>
</TS>
