ATTACH DATABASE "dm" AS dm;
BEGIN;
DROP TABLE dm.MappingTable;
CREATE TABLE dm.MappingTable(id INT,tableName varchar(50),persistency varchar(20),maxRecords INT,PRIMARY KEY(id));
DROP TABLE dm.MappingFields;
CREATE TABLE dm.MappingFields(tableId INT,fieldId INT,fieldName varchar(50),fieldType varchar(10),defaultvalue INT,PRIMARY KEY(tableId,fieldId));
