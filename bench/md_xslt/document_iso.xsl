<?xml version="1.0" encoding="ISO-8859-1"?>
<!-- The ISO 19139 document of each exported layer, as the engine's template bench/md_xslt/document.xml
     writes it. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:gmd="http://www.isotc211.org/2005/gmd" xmlns:gco="http://www.isotc211.org/2005/gco">
  <xsl:output method="xml" encoding="ISO-8859-1"/>
  <xsl:template match="/layers">
    <documents><xsl:apply-templates select="layer"/></documents>
  </xsl:template>
  <xsl:template match="layer">
    <gmd:MD_Metadata>
      <gmd:fileIdentifier><gco:CharacterString><xsl:value-of select="@id"/></gco:CharacterString></gmd:fileIdentifier>
      <gmd:identificationInfo><gmd:MD_DataIdentification><gmd:citation><gmd:CI_Citation><gmd:title><gco:CharacterString><xsl:value-of select="title"/></gco:CharacterString></gmd:title></gmd:CI_Citation></gmd:citation>
      <gmd:abstract><gco:CharacterString><xsl:value-of select="summary"/></gco:CharacterString></gmd:abstract></gmd:MD_DataIdentification></gmd:identificationInfo>
      <gmd:contentInfo><gmd:MD_CoverageDescription>
        <xsl:for-each select="bands/band">
          <gmd:dimension><gmd:MD_Band><gmd:sequenceIdentifier><gco:MemberName><gco:aName><gco:CharacterString><xsl:value-of select="name"/></gco:CharacterString></gco:aName><gco:attributeType><gco:TypeName><gco:aName><gco:CharacterString><xsl:value-of select="type"/></gco:CharacterString></gco:aName></gco:TypeName></gco:attributeType></gco:MemberName></gmd:sequenceIdentifier><gmd:descriptor><gco:CharacterString><xsl:value-of select="description"/></gco:CharacterString></gmd:descriptor><gmd:maxValue><gco:Real><xsl:value-of select="max"/></gco:Real></gmd:maxValue><gmd:minValue><gco:Real><xsl:value-of select="min"/></gco:Real></gmd:minValue></gmd:MD_Band></gmd:dimension>
        </xsl:for-each>
      </gmd:MD_CoverageDescription></gmd:contentInfo>
      <gmd:dataQualityInfo><gmd:DQ_DataQuality><gmd:lineage><gmd:LI_Lineage><gmd:statement><gco:CharacterString><xsl:value-of select="statement"/></gco:CharacterString></gmd:statement>
        <xsl:for-each select="processes/process">
          <gmd:processStep><gmd:LI_ProcessStep><gmd:description><gco:CharacterString><xsl:value-of select="history"/></gco:CharacterString></gmd:description><gmd:dateTime><gco:DateTime><xsl:value-of select="date"/></gco:DateTime></gmd:dateTime></gmd:LI_ProcessStep></gmd:processStep>
        </xsl:for-each>
      </gmd:LI_Lineage></gmd:lineage></gmd:DQ_DataQuality></gmd:dataQualityInfo>
    </gmd:MD_Metadata>
  </xsl:template>
</xsl:stylesheet>
