<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:gmd="http://www.isotc211.org/2005/gmd" xmlns:gco="http://www.isotc211.org/2005/gco">
  <xsl:include href="estil_claus.xsl"/>
  <xsl:output method="xml" encoding="UTF-8" indent="no"/>
  <xsl:template match="/">
    <fitxa id="{gmd:MD_Metadata/gmd:fileIdentifier/gco:CharacterString}">
      <org><xsl:value-of select="//gmd:organisationName/gco:CharacterString"/></org>
      <xsl:apply-templates select="//gmd:keyword"/>
    </fitxa>
  </xsl:template>
</xsl:stylesheet>
